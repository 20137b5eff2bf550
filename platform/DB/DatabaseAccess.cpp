// The process's setting of what data sets may do with their databases.
#include <mutex>

#include "DB.hpp"

namespace ZelPlatform::DB {

namespace {
std::mutex& AccessLock() {
  static std::mutex lock;
  return lock;
}
TDatabaseAccess& Access() {
  static TDatabaseAccess access;
  return access;
}
}  // namespace

TDatabaseAccess DatabaseAccess() {
  const std::lock_guard<std::mutex> guard(AccessLock());
  return Access();
}

void SetDatabaseAccess(const TDatabaseAccess& value) {
  TDatabaseAccess checked = value;
  if (checked.MaxRows < 0) checked.MaxRows = 0;
  if (checked.MaxBytes < 0) checked.MaxBytes = 0;
  if (checked.MaxMilliseconds < 0) checked.MaxMilliseconds = 0;
  const std::lock_guard<std::mutex> guard(AccessLock());
  Access() = checked;
}

}  // namespace ZelPlatform::DB

// The PostgreSQL driver (to come): refuses a connection for now.
#include "../Engine.hpp"

namespace DB::Engine {

std::unique_ptr<TConnection> OpenPostgreSQL(const std::string&, bool, const TComponent* owner) {
  DatabaseError("PostgreSQL databases are not supported by this build", owner);
}

}  // namespace DB::Engine

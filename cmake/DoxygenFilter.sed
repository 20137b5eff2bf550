# The headers' comment lines as documentation lines for Doxygen (see Docs.cmake): "// text" above a
# declaration becomes "/// text", "//@{" and "//@}" the member group markers "///@{" and "///@}",
# and a comment after a member on its line ("int marker;  // text") becomes "///< text". Section
# rules ("// --- name ---") document nothing and are left out.
s|^[[:space:]]*// ---.*$||
s|^\([[:space:]]*\)//\([^/!]\)|\1///\2|
s|^\([[:space:]]*[^[:space:]/].*[^[:space:]]\)\([[:space:]][[:space:]]*\)//\([^/!<]\)|\1\2///<\3|

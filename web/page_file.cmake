# Run by the web build (web/CMakeLists.txt) as cmake -P, with ICON (icon.svg),
# INPUT and OUTPUT: writes INPUT to OUTPUT with @WRAP8X_ICON@ replaced by the
# icon as a data: URI. The page, its tab and its manifest all show the icon
# from that URI, so that the page's policy needs no image from its own
# server (img-src data:).
file(READ "${ICON}" svg)
string(STRIP "${svg}" svg)
# Percent-encoded where a URI, an HTML attribute or a JSON string would read
# the character otherwise; "%" first, so that no escape is escaped again.
string(REPLACE "%" "%25" svg "${svg}")
string(REPLACE "#" "%23" svg "${svg}")
string(REPLACE "<" "%3C" svg "${svg}")
string(REPLACE ">" "%3E" svg "${svg}")
string(REPLACE "\"" "%22" svg "${svg}")
string(REPLACE "'" "%27" svg "${svg}")
string(REPLACE " " "%20" svg "${svg}")
string(REPLACE "\n" "" svg "${svg}")
set(WRAP8X_ICON "data:image/svg+xml,${svg}")
configure_file("${INPUT}" "${OUTPUT}" @ONLY)

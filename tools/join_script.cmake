# Run by the build: joins the parts of a page script, in the order given, into one script inside
# one function scope, so that their top-level names are shared by the parts and hidden from the page.
# cmake -DOUTPUT=<file> -DPARTS=<part;part;...> -P join_script.cmake
set(text "// Generated at build time from its parts; edit those.\n(() => {\n")
foreach(part IN LISTS PARTS)
  file(READ ${part} content)
  string(APPEND text "${content}")
endforeach()
string(APPEND text "})();\n")
file(WRITE ${OUTPUT} "${text}")

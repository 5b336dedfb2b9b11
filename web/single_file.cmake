# Writes the single-file form of the page: index.html with the style sheet, the scripts and
# gemimg.wasm inside it, which a browser opens from a file as well as from a server (browsers
# run no module scripts and fetch nothing for a page opened as a file).
#
#   cmake -DSOURCE=web -DWASM=site/gemimg.wasm -DOUTPUT=site/gemimg-viewer.html -P single_file.cmake
#
# The modules are joined in the order of MODULES (each after those it imports), their import
# lines dropped and their exports made plain declarations, inside one function that runs when
# the document has been read.
set(MODULES js/slices.js js/facts.js js/decoder.js js/picture_view.js js/main.js)

set(script "")
foreach(module ${MODULES})
  file(READ "${SOURCE}/${module}" text)
  set(text "\n${text}")
  if(text MATCHES "\nimport [^\n]*[^;\n]\n")
    message(FATAL_ERROR "${module}: an import is joined only when it takes one line")
  endif()
  string(REGEX REPLACE "\nimport [^\n]*" "" text "${text}")
  string(REGEX REPLACE "\nexport " "\n" text "${text}")
  string(APPEND script "// ${module}${text}")
endforeach()

file(READ "${WASM}" wasm HEX)
file(READ "${SOURCE}/style.css" style)
file(READ "${SOURCE}/index.html" page)

string(FIND "${page}" "    <link rel=\"stylesheet\" href=\"style.css\" />\n" style_at)
string(REGEX MATCH "    <script type=\"module\"[^\n]*</script>\n" module_tag "${page}")
if(style_at EQUAL -1 OR NOT module_tag)
  message(FATAL_ERROR "index.html no longer links style.css and js/main.js as expected")
endif()
string(REPLACE "    <link rel=\"stylesheet\" href=\"style.css\" />\n" "    <style>\n${style}    </style>\n"
  page "${page}")
string(REPLACE "${module_tag}"
  "    <script>\nconst GEMIMG_WASM_HEX = '${wasm}';\ndocument.addEventListener('DOMContentLoaded', async () => {\n${script}});\n    </script>\n"
  page "${page}")
file(WRITE "${OUTPUT}" "${page}")

# Writes the single-file form of the page: index.html with the style sheet, the scripts and
# gemimg.wasm inside it, which a browser opens from a file as well as from a server (browsers
# run no module scripts and fetch nothing for a page opened as a file).
#
#   cmake -DSOURCE=web -DWASM=site/gemimg.wasm -DOUTPUT=site/gemimg-viewer.html -P single_file.cmake
#
# Each module becomes a function of its own, run in the order of MODULES (each after those it
# imports), whose result holds its exports; its import lines take their names from those
# results. Modules keep their own top-level names apart, as they do when served.
set(MODULES js/slices.js js/settings.js js/names.js js/words.js js/facts.js js/decoder.js
  js/entries.js js/png_file.js js/saving.js js/picture_canvas.js js/zoom.js js/picture_view.js
  js/thumbnail.js js/gallery.js js/file_sources.js js/main.js)

set(script "const modules = {};\n")
foreach(module ${MODULES})
  file(READ "${SOURCE}/${module}" text)
  set(text "\n${text}")
  if(text MATCHES "\nimport [^\n]*[^;\n]\n")
    message(FATAL_ERROR "${module}: an import is joined only when it takes one line")
  endif()
  if(text MATCHES "\nimport [^{]")
    message(FATAL_ERROR "${module}: only imports of named exports ({ ... }) are joined")
  endif()
  string(REGEX MATCHALL "\nexport (async function|function|class|const|let) [A-Za-z_$][A-Za-z0-9_$]*"
    declared "${text}")
  set(names "")
  foreach(declaration ${declared})
    string(REGEX REPLACE ".* " "" name "${declaration}")
    list(APPEND names "${name}")
  endforeach()
  list(JOIN names ", " exported)
  string(REGEX REPLACE "\nimport ({[^}\n]*}) from '\\./([^']*)';" "\nconst \\1 = modules['\\2'];"
    text "${text}")
  string(REGEX REPLACE "\nexport " "\n" text "${text}")
  get_filename_component(file_name "${module}" NAME)
  string(APPEND script
    "// ${module}\nmodules['${file_name}'] = await (async () => {${text}\nreturn { ${exported} };\n})();\n")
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

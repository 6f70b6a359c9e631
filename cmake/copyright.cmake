# Writes the package's copyright file to OUT: the program's own notice (HEADER), then each library
# and font that the page's script and style sheet carry, with its licence as its package ships it.
# Run with -DHEADER=... -DMODULES=<node_modules folder> -DOUT=...
set(bundled react react-dom scheduler csv-parse syllable pluralize normalize-strings flesch-kincaid
    @fontsource/outfit)
file(READ "${HEADER}" text)
foreach(name IN LISTS bundled)
  file(READ "${MODULES}/${name}/package.json" manifest)
  string(JSON version GET "${manifest}" version)
  string(JSON licence GET "${manifest}" license)
  file(GLOB licence_files "${MODULES}/${name}/LICENSE*" "${MODULES}/${name}/license*")
  list(LENGTH licence_files found)
  string(APPEND text "\n---------------------------------------------------------------------------\n"
         "${name} ${version} (${licence})\n\n")
  if(found EQUAL 1)
    file(READ "${licence_files}" licence_text)
    string(APPEND text "${licence_text}")
  elseif(found EQUAL 0 AND licence STREQUAL "MIT")
    # A package may declare its licence without shipping the text: name its author, and the terms
    # are those of the MIT licence quoted for react above.
    string(JSON author ERROR_VARIABLE no_author GET "${manifest}" author)
    if(no_author)
      message(FATAL_ERROR "${name}: no licence file and no author")
    endif()
    string(APPEND text "Copyright ${author}\n\nThe package declares the MIT licence and ships no text of its own;\n"
           "its terms are those of the MIT licence quoted above for react.\n")
  else()
    message(FATAL_ERROR "${name}: expected one licence file, found ${found}")
  endif()
endforeach()
file(WRITE "${OUT}" "${text}")

# Language modules of a program: resource-only DLLs beside the program,
# named after it with the language's abbreviation as the extension
# (velmorateacher.enu, velmorateacher.csy), carrying the program's forms and
# string tables with every user-visible text translated.
#
#   include(LanguageModules)
#   velmora_language_modules(<program target>
#     FORMS <English .form files>      resource name: the file's stem in upper case
#     STRINGS <English .rc files>      STRINGTABLE scripts, one entry per line
#     CATALOGUES <folders>             each holds <abbreviation>.catalogue
#     [LANGUAGES <abbreviations>])     default: enu csy
#
# "enu" is English and needs no catalogue: its module carries the English
# texts as they are. Every other language needs <folder>/<abbreviation>.catalogue
# in each folder named by CATALOGUES (see tools/lang/language_module.py and
# the README for the format). A text that the catalogues lack stays English
# in the module; the test `language_catalogue_<program>_<abbreviation>`
# fails and names every such text. Building the program builds its modules.
#
# Pictures and icons are not carried: the programs take them from their own
# file whatever the language.

function(velmora_language_modules program)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_filename_component(VELMORA_LANGUAGE_TOOL ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/lang/language_module.py
                         ABSOLUTE)
  cmake_parse_arguments(ARG "" "" "FORMS;STRINGS;CATALOGUES;LANGUAGES" ${ARGN})
  if(NOT ARG_LANGUAGES)
    set(ARG_LANGUAGES enu csy)
  endif()
  get_target_property(program_dir ${program} BINARY_DIR)
  get_target_property(program_name ${program} OUTPUT_NAME)
  if(NOT program_name)
    set(program_name ${program})
  endif()

  set(sources)
  foreach(file IN LISTS ARG_FORMS ARG_STRINGS)
    get_filename_component(file ${file} ABSOLUTE)
    list(APPEND sources ${file})
  endforeach()
  set(source_args)
  foreach(form IN LISTS ARG_FORMS)
    get_filename_component(form ${form} ABSOLUTE)
    list(APPEND source_args --form ${form})
  endforeach()
  foreach(table IN LISTS ARG_STRINGS)
    get_filename_component(table ${table} ABSOLUTE)
    list(APPEND source_args --strings ${table})
  endforeach()

  foreach(language IN LISTS ARG_LANGUAGES)
    set(catalogues)
    set(catalogue_args)
    if(NOT language STREQUAL "enu")
      foreach(folder IN LISTS ARG_CATALOGUES)
        get_filename_component(catalogue ${folder}/${language}.catalogue ABSOLUTE)
        if(NOT EXISTS ${catalogue})
          message(FATAL_ERROR "${program}: the language ${language} needs ${catalogue}")
        endif()
        list(APPEND catalogues ${catalogue})
        list(APPEND catalogue_args --catalogue ${catalogue})
      endforeach()
      add_test(NAME language_catalogue_${program_name}_${language}
               COMMAND ${Python3_EXECUTABLE} ${VELMORA_LANGUAGE_TOOL} check ${source_args} ${catalogue_args})
    endif()

    set(out ${CMAKE_CURRENT_BINARY_DIR}/lang/${program_name}.${language})
    set(outputs ${out}/module.rc)
    foreach(form IN LISTS ARG_FORMS)
      get_filename_component(stem ${form} NAME_WE)
      string(TOUPPER ${stem} stem)
      list(APPEND outputs ${out}/${stem}.form)
    endforeach()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${Python3_EXECUTABLE} ${VELMORA_LANGUAGE_TOOL} build --out ${out} ${source_args} ${catalogue_args}
      DEPENDS ${VELMORA_LANGUAGE_TOOL} ${sources} ${catalogues}
      COMMENT "Texts of ${program_name}.${language}"
      VERBATIM)

    set(module ${program}_${language})
    velmora_version_resource(version_rc ${program_name}.${language} "Velmora ${program_name} texts (${language})" VFT_DLL)
    add_library(${module} MODULE ${out}/module.rc ${version_rc})
    set_source_files_properties(${out}/module.rc PROPERTIES OBJECT_DEPENDS "${outputs}")
    # No code at all: no C runtime, no entry point (GNU ld wants -e 0 for that).
    set_target_properties(${module} PROPERTIES
      PREFIX "" OUTPUT_NAME ${program_name} SUFFIX .${language}
      LINKER_LANGUAGE C
      LIBRARY_OUTPUT_DIRECTORY ${program_dir})
    target_link_options(${module} PRIVATE -nostdlib -Wl,-e,0 -s)
    add_dependencies(${program} ${module})
  endforeach()
endfunction()

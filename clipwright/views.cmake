# ---- clipwright's views (the KVX view; the image view base, handles and tool dialogs are the
# editors' base, tested here with the views' resources) -------------------------------------------
# Included by clipwright/CMakeLists.txt after the program's library `clipwright_core` exists.
target_sources(clipwright_core PRIVATE kvxview.cpp)

# The views' resources with the controls' and the foundation's texts, as a resource library.
suite_add_module(clipwright_views_test_res NAME clipviewres)
suite_add_resources(clipwright_views_test_res tests/viewtest.rc
  INCLUDES ${PROJECT_SOURCE_DIR}/editor ${PROJECT_SOURCE_DIR}/controls ${PROJECT_SOURCE_DIR}/foundation ${PROJECT_SOURCE_DIR}/foundation/tests)

suite_add_tests(clipwright_views_tests
  SOURCES tests/imageview_test.cpp tests/imagetracker_test.cpp tests/dialogviewer_test.cpp tests/scaledlg_test.cpp
  LIBS editor_base)
add_dependencies(clipwright_views_tests clipwright_views_test_res)
# The KVX view in the running program, started as the album host starts it (the shell's fixture).
suite_add_tests(clipwright_kvxview_tests
  SOURCES tests/kvxview_test.cpp
  LIBS clipwright_core win32_present win32_user win32_controls win32_detail PkgConfig::X11)
suite_add_resources(clipwright_kvxview_tests ${CMAKE_CURRENT_SOURCE_DIR}/clipwright.rc INCLUDES ${PROJECT_SOURCE_DIR}/editor)
target_compile_definitions(clipwright_kvxview_tests PRIVATE
  CLIPWRIGHT_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples/clipwright")
add_dependencies(clipwright_kvxview_tests clipwright_resources)
# ---- end of clipwright's views ------------------------------------------------------------------

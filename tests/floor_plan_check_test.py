#!/usr/bin/env python3
"""tests/FloorPlanCheck on a small tree laid out as ours: the tree as it
should be passes, and each use the plan forbids, planted in it, is named.

    floor_plan_check_test.py PATH/TO/FloorPlanCheck
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

# A tree that keeps the plan: every floor on the one below, the programs on
# the floors, a floor's tests on that floor, the bench's tests on its program.
CLEAN_TREE = {
    "CMakeLists.txt": "add_subdirectory(multicore)\n",
    "multicore/CMakeLists.txt": "add_library(multicore STATIC uThread.cpp)\n",
    "multicore/uThread.h": "#pragma once\n",
    "multicore/uThread.cpp": '#include "multicore/uThread.h"\n#include <thread>\n',
    "render/CMakeLists.txt": "add_library(render STATIC uRender.cpp)\n"
                             "target_link_libraries(render PUBLIC multicore Qt6::Gui)\n",
    "render/uRender.h": "#pragma once\n",
    "render/uRender.cpp": '#include "render/uRender.h"\n#include "multicore/uThread.h"\n',
    "render/kernels/uKernelRect.h": "#pragma once\n",
    "render/kernels/uKernelSelect.cpp": '#include "uKernelRect.h"\n#include "../uRender.h"\n',
    "scene/CMakeLists.txt": "# scene: the sprites\nadd_library(scene STATIC uScene.cpp)\n"
                            "target_link_libraries(scene PUBLIC render multicore)\n",
    "scene/uScene.h": '#pragma once\n#include "render/uRender.h"\n',
    "scene/uScene.cpp": '#include "scene/uScene.h"\n',
    "report/CMakeLists.txt": "add_library(corebounce-report STATIC uReportStats.cpp)\n"
                             "target_link_libraries(corebounce-report PUBLIC render Qt6::Core)\n",
    "report/uReportStats.cpp": '#include "render/uRender.h"\n#include "uReportGitCommit.h"\n',
    "load/CMakeLists.txt": "add_library(load STATIC uLoadRun.cpp)\n"
                           "target_link_libraries(load PUBLIC scene corebounce-report)\n",
    "load/uLoadRun.h": "#pragma once\n",
    "load/uLoadRun.cpp": '#include "load/uLoadRun.h"\n#include "report/uReportStats.h"\n',
    "app/CMakeLists.txt": "add_library(app STATIC uMainWindow.cpp)\n"
                          "target_link_libraries(app PUBLIC scene Qt6::Widgets)\n"
                          "add_executable(corebounce main.cpp)\ntarget_link_libraries(corebounce PRIVATE app)\n",
    "app/uMainWindow.h": "#pragma once\n",
    "app/uMainWindow.cpp": '#include "app/uMainWindow.h"\n#include "ui_uMainWindow.h"\n#include "scene/uScene.h"\n',
    "app/main.cpp": '#include "app/uMainWindow.h"\n',
    "bench/CMakeLists.txt": "file(GLOB benches LIST_DIRECTORIES true \"${CMAKE_CURRENT_SOURCE_DIR}/*\")\n"
                            "add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/frame)\n",
    "bench/corebounce-bench/CMakeLists.txt": "add_executable(corebounce-bench main.cpp)\n"
                                             "target_link_libraries(corebounce-bench PRIVATE corebounce-report scene)\n",
    "bench/corebounce-bench/uBenchOptions.h": "#pragma once\n",
    "bench/corebounce-bench/main.cpp": '#include "uBenchOptions.h"\n#include "scene/uScene.h"\n',
    "bench/frame/CMakeLists.txt": "add_executable(bench-frame FrameBench.cpp)\n"
                                  "target_link_libraries(bench-frame PRIVATE scene)\n",
    "bench/frame/FrameBench.cpp": '#include "scene/uScene.h"\n',
    "tools/CMakeLists.txt": "add_executable(corebounce-sprites corebounce-sprites.cpp)\n"
                            "target_link_libraries(corebounce-sprites PRIVATE scene)\n",
    "tools/corebounce-sprites.cpp": '#include "scene/uScene.h"\n',
    "tools/screenshot": "#!/bin/sh\n",
    "tools/corebounce-load/CMakeLists.txt": "add_library(corebounce-load-core STATIC uLoadOptions.cpp)\n"
                                            "target_link_libraries(corebounce-load-core PUBLIC load corebounce-report)\n",
    "tools/corebounce-load/uLoadOptions.h": "#pragma once\n",
    "tools/corebounce-load/uLoadOptions.cpp": '#include "load/uLoadRun.h"\n',
    "fuzz/CMakeLists.txt": "add_executable(fuzz-draw FuzzDraw.cpp)\ntarget_link_libraries(fuzz-draw PRIVATE load)\n",
    "fuzz/FuzzDraw.cpp": '#include "load/uLoadRun.h"\n',
    "tests/CMakeLists.txt": "set(COREBOUNCE_TESTDATA \"${CMAKE_CURRENT_SOURCE_DIR}/data\")\n",
    "tests/support/CMakeLists.txt": "add_library(test-qtapp OBJECT QtTestApp.cpp)\n"
                                    "target_link_libraries(test-qtapp PUBLIC Qt6::Widgets)\n",
    "tests/support/QtTestApp.h": "#pragma once\n",
    "tests/support/QtTestApp.cpp": '#include "tests/support/QtTestApp.h"\n',
    "tests/render/CMakeLists.txt": "add_library(render-test-scene STATIC RenderScene.cpp)\n"
                                   "add_executable(render-test RenderTest.cpp)\n"
                                   "target_link_libraries(render-test PRIVATE render-test-scene render test-qtapp)\n",
    "tests/render/RenderScene.cpp": '#include "render/uRender.h"\n',
    "tests/render/RenderTest.cpp": '#include "render/uRender.h"\n#include "multicore/uThread.h"\n'
                                   '#include "tests/support/QtTestApp.h"\n',
    "tests/bench/CMakeLists.txt": "set(bench_dir ${PROJECT_SOURCE_DIR}/bench/corebounce-bench)\n"
                                  "add_executable(test-bench BenchOptionsTest.cpp ${bench_dir}/uBenchOptions.cpp)\n"
                                  "target_link_libraries(test-bench PRIVATE corebounce-report scene)\n",
    "tests/bench/BenchOptionsTest.cpp": '#include "uBenchOptions.h"\n',
    "tests/app/CMakeLists.txt": "add_executable(test-window WindowTest.cpp)\n"
                                "target_link_libraries(test-window PRIVATE app test-qtapp Qt6::Widgets)\n"
                                "add_test(NAME shot COMMAND ${PROJECT_SOURCE_DIR}/tools/screenshot)\n",
    "tests/app/window/WindowTest.cpp": '#include "app/uMainWindow.h"\n#include "tests/support/QtTestApp.h"\n',
}

# (what is planted, file, text appended to it, what the checker must say)
PLANTED = [
    ("a floor includes a floor above it", "render/uRender.cpp", '#include "scene/uScene.h"\n',
     "render/uRender.cpp:3: render/ includes scene/uScene.h of scene/, a floor above it"),
    ("a floor links a floor above it", "scene/CMakeLists.txt", "target_link_libraries(scene PUBLIC load)\n",
     "scene/CMakeLists.txt:4: scene/ uses target load of load/, a floor above it"),
    ("the lowest floor links the reports", "multicore/CMakeLists.txt",
     "target_link_libraries(multicore PUBLIC\n  corebounce-report)\n",
     "multicore/CMakeLists.txt:2: multicore/ uses target corebounce-report of report/, a floor above it"),
    ("a floor includes a program", "load/uLoadRun.cpp", '#include "tools/corebounce-load/uLoadOptions.h"\n',
     "load/ includes tools/corebounce-load/uLoadOptions.h of tools/corebounce-load/, a program above it"),
    ("a floor links a program", "report/CMakeLists.txt", "target_link_libraries(corebounce-report PRIVATE app)\n",
     "report/ uses target app of app/, a program above it"),
    ("a program includes a sibling", "bench/corebounce-bench/main.cpp", '#include "app/uMainWindow.h"\n',
     "bench/corebounce-bench/main.cpp:3: bench/corebounce-bench/ includes app/uMainWindow.h of app/, a sibling program"),
    ("a program links a sibling", "tools/corebounce-load/CMakeLists.txt",
     "target_link_libraries(corebounce-load-core PUBLIC app)\n",
     "tools/corebounce-load/ uses target app of app/, a sibling program"),
    ("a tool beside the programs links one", "tools/CMakeLists.txt",
     "target_link_libraries(corebounce-sprites PRIVATE app)\n", "tools/ uses target app of app/, a sibling program"),
    ("a program compiles a sibling's source", "bench/corebounce-bench/CMakeLists.txt",
     "target_sources(corebounce-bench PRIVATE ${PROJECT_SOURCE_DIR}/app/uMainWindow.cpp)\n",
     "bench/corebounce-bench/ uses app/uMainWindow.cpp of app/, a sibling program"),
    ("a program takes a sibling's folder as include directory", "tools/corebounce-load/CMakeLists.txt",
     "target_include_directories(corebounce-load-core PRIVATE ${CMAKE_SOURCE_DIR}/app)\n",
     "tools/corebounce-load/ uses app of app/, a sibling program"),
    ("one benchmark includes another", "bench/frame/FrameBench.cpp",
     '#include "bench/corebounce-bench/uBenchOptions.h"\n',
     "bench/frame/ includes bench/corebounce-bench/uBenchOptions.h of bench/corebounce-bench/, a sibling program"),
    ("a program other than the window links Qt Widgets", "bench/corebounce-bench/CMakeLists.txt",
     "target_link_libraries(corebounce-bench PRIVATE Qt6::Widgets)\n",
     "bench/corebounce-bench/ links Qt6::Widgets, which only the window's program may"),
    ("a floor links Qt Widgets", "scene/CMakeLists.txt", "target_link_libraries(scene PUBLIC Qt6::Widgets)\n",
     "scene/ links Qt6::Widgets"),
    ("the fuzzers include a program", "fuzz/FuzzDraw.cpp", '#include "app/uMainWindow.h"\n',
     "fuzz/ includes app/uMainWindow.h of app/, a program"),
    ("a floor's tests include a floor above it", "tests/render/RenderTest.cpp", '#include "scene/uScene.h"\n',
     "tests/render/ includes scene/uScene.h of scene/, a floor above it"),
    ("a floor's tests link a program", "tests/render/CMakeLists.txt",
     "target_link_libraries(render-test PRIVATE app)\n", "tests/render/ uses target app of app/, a program above it"),
    ("a floor's tests use another folder's tests", "tests/render/RenderTest.cpp",
     '#include "tests/app/window/WindowTest.h"\n', "another folder's tests"),
    ("a floor includes the tests", "scene/uScene.cpp", '#include "tests/support/QtTestApp.h"\n',
     "scene/ includes tests/support/QtTestApp.h of tests/support/, the tests"),
    ("a floor includes a program in angle brackets", "render/uRender.cpp", "#include <app/uMainWindow.h>\n",
     "render/uRender.cpp:3: render/ includes app/uMainWindow.h of app/, a program above it"),
    ("a floor includes a program by a path out of its folder", "scene/uScene.cpp", '#include "../app/uMainWindow.h"\n',
     "scene/uScene.cpp:2: scene/ includes ../app/uMainWindow.h of app/, a program above it"),
    ("a program includes a sibling two folders up", "tools/corebounce-load/uLoadOptions.cpp",
     '#include "../../app/uMainWindow.h"\n',
     "tools/corebounce-load/ includes ../../app/uMainWindow.h of app/, a sibling program"),
    ("a tool beside the programs includes one from its own folder", "tools/corebounce-sprites.cpp",
     '#include "corebounce-load/uLoadOptions.h"\n',
     "tools/ includes corebounce-load/uLoadOptions.h of tools/corebounce-load/, a sibling program"),
    ("a header of another kind includes a program", "scene/uSceneMath.inl", '#include "app/uMainWindow.h"\n',
     "scene/uSceneMath.inl:1: scene/ includes app/uMainWindow.h of app/, a program above it"),
    ("a floor takes a program's folder from its own", "scene/CMakeLists.txt",
     "target_include_directories(scene PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../app)\n",
     "scene/CMakeLists.txt:4: scene/ uses app of app/, a program above it"),
    ("a floor takes a program's folder by a relative path", "load/CMakeLists.txt",
     "target_include_directories(load PRIVATE ../app)\n", "load/ uses app of app/, a program above it"),
    ("a floor's include directory for its whole folder", "report/CMakeLists.txt",
     "include_directories(${PROJECT_SOURCE_DIR}/load)\n", "report/ uses load of load/, a floor above it"),
    ("a program links a sibling for its whole folder", "bench/corebounce-bench/CMakeLists.txt", "link_libraries(app)\n",
     "bench/corebounce-bench/ uses target app of app/, a sibling program"),
    ("a program links a sibling inside a generator expression", "tools/corebounce-load/CMakeLists.txt",
     "target_link_libraries(corebounce-load-core PUBLIC $<$<CONFIG:Debug>:app>)\n",
     "tools/corebounce-load/ uses target app of app/, a sibling program"),
    ("a program links Qt Widgets by its versionless name", "bench/corebounce-bench/CMakeLists.txt",
     "target_link_libraries(corebounce-bench PRIVATE Qt::Widgets)\n",
     "bench/corebounce-bench/ links Qt::Widgets, which only the window's program may"),
    ("tests named after a topic, not a folder", "tests/bitmap/BitmapTest.cpp", "int main() {}\n",
     "tests/bitmap/: named after no folder of the tree"),
    ("tests named after a program that has no folder", "tests/tools/corebounce-sprites/SpritesTest.cpp",
     "int main() {}\n", "tests/tools/corebounce-sprites/: named after no folder of the tree"),
    ("a program builds a sibling's folder", "bench/CMakeLists.txt", "add_subdirectory(../app app-copy)\n",
     "bench/CMakeLists.txt:3: bench/ uses app of app/, a sibling program"),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, timeout=60)


class FloorPlanCheckTest(unittest.TestCase):
    def test_the_tree_that_keeps_the_plan_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            result = run_checker(root)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_each_planted_use_is_named_and_fails(self):
        for what, rel, planted, said in PLANTED:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN_TREE)
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "a", encoding="utf-8") as f:
                    f.write(planted)
                result = run_checker(root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(said, result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_uses_in_comments_and_system_includes_are_not_uses(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_TREE)
            with open(os.path.join(root, "scene/CMakeLists.txt"), "a", encoding="utf-8") as f:
                f.write("# target_link_libraries(scene PUBLIC load app)\n")
            with open(os.path.join(root, "render/uRender.cpp"), "a", encoding="utf-8") as f:
                f.write("#include <sys/stat.h>\n#include <gtest/gtest.h>\n// #include \"app/uMainWindow.h\"\n")
            result = run_checker(root)
            self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_a_folder_that_is_no_source_tree_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            result = run_checker(os.path.join(root, "missing"))
            self.assertEqual(result.returncode, 2)
            self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()

/*
 * Gives the tests that need Qt widgets their application object. A static initialiser registers an
 * environment whose SetUp creates it, so TestApp may be called only while tests run.
 */
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

namespace {

QApplication* App = nullptr;

class QtEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // QApplication keeps referring to argc and argv, so they must outlive this function.
    static int Argc = 1;
    static char Name[] = "corebounce-tests";
    static char* Argv[] = {Name, nullptr};
    App = new QApplication(Argc, Argv);
  }
  void TearDown() override {
    delete App;
    App = nullptr;
  }
};

[[maybe_unused]] testing::Environment* const Registered =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& TestApp() { return *App; }

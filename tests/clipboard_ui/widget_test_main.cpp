// Runs the clipboard-window tests in a private home; widgets on the offscreen platform.
#include <QApplication>

#include "../support/private_home_main.hpp"

int main(int argc, char** argv) {
    return mvtest::runTestsInPrivateHome<QApplication>(argc, argv);
}

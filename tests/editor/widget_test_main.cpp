// Runs the editor's widget tests without a display, in a private home for the settings.
#include <QApplication>

#include "../support/private_home_main.hpp"

int main(int argc, char** argv) {
    return mvtest::runTestsInPrivateHome<QApplication>(argc, argv);
}

// Runs the clipboard-window tests in a private home; QtCore only, so no display is needed.
#include <QCoreApplication>

#include "../support/private_home_main.hpp"

int main(int argc, char** argv) {
    return mvtest::runTestsInPrivateHome<QCoreApplication>(argc, argv);
}

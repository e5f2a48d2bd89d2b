// Runs the editor's logic tests in a private home, without a display.
#include <QCoreApplication>

#include "../support/private_home_main.hpp"

int main(int argc, char** argv) {
    return mvtest::runTestsInPrivateHome<QCoreApplication>(argc, argv);
}

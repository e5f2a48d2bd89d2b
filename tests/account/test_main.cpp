// Runs the account tests in a private home.
#include <QCoreApplication>

#include "../support/private_home_main.hpp"

int main(int argc, char** argv) {
    return mvtest::runTestsInPrivateHome<QCoreApplication>(argc, argv);
}

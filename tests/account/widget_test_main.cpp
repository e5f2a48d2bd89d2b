// Runs the account tab's widget tests offscreen in a private home.
#include <QApplication>

#include "../support/private_home_main.hpp"

int main(int argc, char** argv) {
    return mvtest::runTestsInPrivateHome<QApplication>(argc, argv);
}

// Runs the clipboard tab's widget tests in a private home, on the offscreen platform, in a fixed
// time zone (Berlin: midnight and the time labels are checked in local time).
#include <stdlib.h>
#include <time.h>

#include <QApplication>

#include "../support/private_home_main.hpp"

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return mvtest::runTestsInPrivateHome<QApplication>(argc, argv);
}

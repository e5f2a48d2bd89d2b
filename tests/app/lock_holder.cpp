// Takes the single-agent lock in a process of its own and holds it until it is killed: the other
// agent of the single-instance tests. Arguments: folder, display, application id.
#include <unistd.h>

#include <QString>

#include "agent/single_instance.hpp"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const mvapp::SingleInstance instance(QString::fromLocal8Bit(argv[1]),
                                         QString::fromLocal8Bit(argv[2]),
                                         QString::fromLocal8Bit(argv[3]));
    if (instance.state() != mvapp::SingleInstance::State::Acquired) return 1;
    for (;;) pause();
}

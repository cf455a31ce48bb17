// VantrelDaemon: the logging daemon.
#include "DaemonStart.h"

int main(int argc, char** argv)
{
    return DaemonStart::run(argc, argv);
}

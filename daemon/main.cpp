// VantrelDaemon: the logging daemon.
#include "daemon/DaemonStart.h"

int main(int argc, char** argv)
{
    return DaemonStart::run(argc, argv);
}

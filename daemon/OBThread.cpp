/*
 * Runs one stored call on a pthread: start() creates the thread, body() turns the pthread argument
 * back into the object and calls run(), and join() waits, then clears m_joinable so that start()
 * can work again.
 */
#include "daemon/OBThread.h"

#include "platform/system/SystemLog.h"

#include <QString>

OBThread::~OBThread()
{
    join();
}

void OBThread::start()
{
    if (m_joinable)
        return;
    // Set before pthread_create(), since a short run() could finish first and its false would then
    // be overwritten.
    m_running.store(true);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    const int error = pthread_create(&m_thread, &attributes, &OBThread::body, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // Nothing runs, so nothing is running and nothing is to be joined.
        m_running.store(false);
        platform::systemLog(QString::asprintf(kCreateErrorFormat, error));
        return;
    }
    m_joinable = true;
}

void OBThread::join()
{
    if (!m_joinable)
        return;
    pthread_join(m_thread, nullptr);
    m_joinable = false;
}

void OBThread::run()
{
    if (m_perform)
        m_perform(m_argument);
    m_running.store(false);
}

void* OBThread::body(void* thread)
{
    static_cast<OBThread*>(thread)->run();
    return nullptr;
}

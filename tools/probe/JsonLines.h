#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QStringView>

namespace probe {

// Standard output for verbs that print many lines: lines are gathered and written in
// batches, one system call per batch rather than per line, and the rest when the object
// goes. What printJson() writes, line for line.
class JsonLines
{
public:
    JsonLines() = default;
    JsonLines(const JsonLines&) = delete;
    JsonLines& operator=(const JsonLines&) = delete;
    ~JsonLines() { flush(); }

    void append(const QJsonObject& object);
    // {"KEY":"TEXT"}, without building a JSON document.
    void appendStringMember(QByteArrayView key, QStringView text);
    void flush();

private:
    void lineEnded();
    QByteArray m_bytes;
};

} // namespace probe

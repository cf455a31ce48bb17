#pragma once

#include <QString>
#include <QStringList>

// Hands finished run files and the refusal notice to the maker's statistics service. This
// one sends nothing yet: every pass is refused and the notice dropped.
class OrbeckStatsSendingManager
{
public:
    OrbeckStatsSendingManager() = default;
    virtual ~OrbeckStatsSendingManager() = default;
    OrbeckStatsSendingManager(const OrbeckStatsSendingManager&) = delete;
    OrbeckStatsSendingManager& operator=(const OrbeckStatsSendingManager&) = delete;

    // Starts a pass over the files of the folder; false when none starts.
    virtual bool startSendingFiles(const QStringList& files, const QString& statsFolder);
    // Ends a running pass.
    virtual void stop();
    // Posts the text that tells the service the user withdrew consent.
    virtual void sendDenyInfoWithCSVString(const QString& text);
    virtual bool isSending() const;
};

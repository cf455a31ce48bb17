#pragma once

#include <QObject>

// The update checker of the application.
class OBAutoUpdate : public QObject
{
    Q_OBJECT

public:
    explicit OBAutoUpdate(QObject* parent = nullptr);

    // Checks for a newer version; with `dialog` the result is shown even when there is none.
    // Does nothing yet.
    virtual void checkForUpdateWithDialog(bool dialog);
};

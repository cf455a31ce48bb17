#pragma once

#include "app/kit/views/VTRLLocationViewDelegate.h"

#include <QObject>

// The duplicate files pane's location-view delegate: hands the view's select button on as
// selectFile, for the pane, which chooses the folders anew. Main thread only.
class VTRLDuplicateFilesLocationRelay : public QObject, public VTRLLocationViewDelegate
{
    Q_OBJECT

public:
    using QObject::QObject;

    void locationViewSelectFile(VTRLLocationView* view) override { emit selectFile(view); }

signals:
    void selectFile(VTRLLocationView* view);
};

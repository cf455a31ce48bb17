#pragma once

#include <functional>

class QDialog;
class QWidget;

// What shows a sheet on a window: a window-modal dialog placed under the window's bar.
class VTRLSheetController
{
public:
    virtual ~VTRLSheetController() = default;
    virtual void beginSheetModalForWindow(QWidget* window) = 0;
    // The block gets the result the sheet closes with; it runs at most once.
    virtual void beginSheetModalForWindow(QWidget* window, std::function<void(int)> completionBlock) = 0;
    virtual void closeSheet() = 0;
    // The sheet's window (null when the controller has none).
    virtual QDialog* sheet() = 0;
};

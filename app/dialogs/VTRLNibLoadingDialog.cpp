#include "app/dialogs/VTRLNibLoadingDialog.h"

#include <QWidget>

VTRLNibLoadingDialog::~VTRLNibLoadingDialog()
{
    // Once shown, the content lives in the dialog's window, which the base frees.
    if (m_contentView && !m_contentView->parentWidget())
        delete m_contentView.data();
}

void VTRLNibLoadingDialog::init()
{
    VTRLDialog::init();
    m_contentView = buildContent();
    if (m_contentView)
        m_contentView->setObjectName(nibName());
}

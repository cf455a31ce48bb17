#include "app/preferences/OBPreferencePane.h"

OBPreferencePane::OBPreferencePane(const QString& identifier, QObject* parent)
    : QObject(parent), m_identifier(identifier)
{}

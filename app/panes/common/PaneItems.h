#pragma once

#include <QList>
#include <QUrl>
#include <QVariant>

// What an item handed to a pane (a drop, an open, a routed path) names.
namespace PaneItems {

// The folders of an item: one URL, a list of URLs or a list of variants holding them; empty
// URLs left out, each folder once, in order.
QList<QUrl> directoriesOfItem(const QVariant& item);

} // namespace PaneItems

#pragma once

#include <QString>

// The payload torrent's resource lives apart from the windows' resources
// (ProgramResources.h), in a library of Qt Core alone, so that what runs
// without a display (the seed server's tool) links no Qt Gui.
namespace ProgramResources {

// Qt resource path of the payload torrent, type "TORRENT", number 130.
QString TorrentResourcePath();

}  // namespace ProgramResources

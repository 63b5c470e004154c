#pragma once

#include <QString>

class IAppDataFolder;
class MessageBoxes;

// The machine-wide folder that the window and the collector service share:
// <common application data>/Kestrane/Telvara/. Both operations leave the
// folder's path, with a trailing separator, in dataPath, or empty it on any
// failure so that nothing later works with a half-known path.
class SharedDataFolder {
public:
    SharedDataFolder(IAppDataFolder& appData, MessageBoxes& boxes);

    // <base>/Kestrane/Telvara/, with the trailing separator.
    static QString productFolder(const QString& base);
    // What the window says instead of creating the folder when the
    // installation's group is missing, and how to put it in place.
    static QString setUpMissing(const QString& folder);

    // True when the company and the product folder both exist. Creates nothing.
    bool find(QString& dataPath);
    // True when both folders exist at the end, creating whichever is missing.
    bool create(QString& dataPath);

private:
    IAppDataFolder& m_appData;
    MessageBoxes& m_boxes;
};

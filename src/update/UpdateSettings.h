#pragma once

#include <QString>

// What the update check is given: the settings UpdateHost and UpdatePublicKey of [Update].
struct UpdateSettings
{
    QString updateHost; // host (and optional :port) of the update server; no built-in value
    QString publicKey;  // key line of the publisher's minisign public key; empty: no installer passes
};

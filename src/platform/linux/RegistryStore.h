// SPDX-License-Identifier: GPL-2.0-or-later
// The current user's registry (HKEY_CURRENT_USER), kept in a REGEDIT4 text
// file, $XDG_CONFIG_HOME/calidor/user.reg, with Win32 semantics on top: key
// handles, typed values, ERROR_MORE_DATA for a short buffer.
//
// Writes through a key handle are held until the handle is closed and then
// committed to the file in one atomic replacement, so a save is whole or not
// at all: a commit that fails (an unwritable folder, a full disk) makes the
// close return an error and leaves the old file as it was. Other keys and
// values in the file, written by anyone in between, are kept.
//
// A file that does not parse reads as an empty hive and is kept beside itself
// (user.reg.corrupt-<time>) at the next commit, never overwritten. So is a
// hive from which the program could not take its settings
// (user.reg.not-loaded-<time>, see SettingsNotLoaded). A hive kept as a
// symbolic link is replaced at the link's target, so the link stays.
//
// The Run key is not in the file: it is the XDG autostart folder
// (Autostart.h). It always exists, and its values are written at once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Regedit4.h"
#include "platform/win32/Win32.h"

class RegistryStore {
public:
    RegistryStore() = default;
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // root is HKEY_CURRENT_USER or a handle from this store; other predefined
    // roots are not kept here.
    LONG Open(HKEY root, LPCSTR subKey, DWORD access, PHKEY result);
    LONG Create(HKEY root, LPCSTR subKey, DWORD access, PHKEY result, LPDWORD disposition);
    LONG Close(HKEY key);
    LONG Query(HKEY key, LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size);
    LONG Set(HKEY key, LPCSTR name, DWORD type, const BYTE* data, DWORD size);
    LONG Delete(HKEY key, LPCSTR name);

    // The hive file, from the environment at the time of the call.
    static std::string HiveFolder();
    static std::string HivePath();

    // What the latest failing operation of any store in this process ran
    // into (a path and the system's reason), for messages to the user.
    static std::string LastFailure();

    // The program could not take its settings from subKey, as last opened
    // (why: what the read ran into), and runs on defaults. None of the
    // user's values may be lost for that: a hive that cannot be read is said
    // on stderr now (no commit replaces it); a hive that holds the key is
    // kept beside itself, as it is then, before the next commit replaces it,
    // and that commit says on stderr why and where.
    static void SettingsNotLoaded(LPCSTR subKey, const std::string& why);

    // Removes the temporary files that commits cut short by a kill left
    // beside the hive (and beside its link's target) and in the autostart
    // folder (log-on entries of ours only), and says so on stderr.
    // It holds the commit lock, so no commit is under way meanwhile.
    static void RemoveUnfinishedCommits();

private:
    struct Change {
        bool set;
        std::string name;
        DWORD type;
        std::vector<std::uint8_t> data;
    };
    struct OpenKey {
        std::string path;  // with its root
        DWORD access;
        bool autostart;      // the Run key
        bool create;         // the key must exist after the commit
        Regedit4::Key view;  // as opened, with this handle's changes applied
        std::vector<Change> changes;
    };

    LONG OpenOrCreate(HKEY root, LPCSTR subKey, DWORD access, bool create, PHKEY result, LPDWORD disposition);
    OpenKey* Find(HKEY key);
    LONG Commit(const OpenKey& key);

    std::map<HKEY, OpenKey> keys_;
    std::uint32_t nextKey_ = 0x200;
};

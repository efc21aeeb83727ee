// Where the single-instance lock files of ProcessRightToLifeObserver lie, and how a lock is held
// and seen, so that a user's process sees root's instances and no other account can create, hold
// or replace a lock of ours.
//
// Root's processes keep their locks in the machine's lock folder ("/run/Tavolux", below
// machineRuntimeFolder(), beside the service's socket): a root-owned 0755 folder of root-owned 0644
// files that every account reads. Root holds a lock as an open-file-description write lock
// (F_OFD_SETLK), which needs a writable descriptor, and every account looks for it with
// F_OFD_GETLK through a read-only one. flock would not do there: it takes an exclusive lock
// through a read-only descriptor too. Our processes never hold a read lock there; one that another
// account takes to keep root from starting is left behind with its file, which root replaces
// under a root-only guard file, so two root processes never replace each other's lock.
//
// Any other account keeps its locks in its runtime folder ($XDG_RUNTIME_DIR, else
// /run/user/<uid>, else a private folder in /tmp), which has to be its own and closed to others,
// as 0600 files held with flock. It sees its own locks and root's, no other account's; a lock
// root holds counts as taken for it too, as when all accounts shared one folder.
//
// A folder or file that belongs to another account, one others may write, or a link is refused:
// never used to hold a lock and never counted as a held one.
//
// Stateless: any thread. Only the holding functions log.
#pragma once

#include <string>
#include <vector>

namespace service {

// The folder of root's locks.
std::string machineLockFolder();
// The folder of a user's own locks and other private runtime files (made 0700 when it is our
// private one in /tmp, or root's in machineLockFolder); empty when none is usable. Root's locks go
// to machineLockFolder instead.
std::string runtimeLockFolder();

// The folder this process keeps its locks in: machineLockFolder for root, else runtimeLockFolder.
std::string instanceLockFolder();

// Takes the lock of that file name for this process: root's in the machine folder, any other
// account's in its runtime folder. The descriptor that holds it (closing it releases the lock),
// or -1 when the lock is taken or the folder or file is not safe to use; `unusable`, where given,
// tells the second from the first (the folder or file cannot be made or is refused).
int holdInstanceLock(std::string const& fileName, bool* unusable = nullptr);
// Whether some process holds that lock where this account looks: root's locks for everyone, and
// for any other account its own as well. A lock of this process through another descriptor
// counts.
bool isInstanceLockHeld(std::string const& fileName);
// The same for several file names at once, each folder opened once: one answer per name.
std::vector<bool> areInstanceLocksHeld(std::vector<std::string> const& fileNames);

} // namespace service

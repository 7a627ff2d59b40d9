// jet/create.h — a new, empty Jet 4 (Access 2000 format) database, made from nothing.
//
// What a new file holds, as Jet leaves a database it has just created (before Access adds
// objects of its own):
//   page 0   the header (header.h): the Jet 4 signature and the constants Jet writes there,
//            code page 1252, the General sort order, the creation date, no password and
//            no encryption;
//   page 1   the global usage map (alloc.h): the pages in use, the rest listed free;
//   page 2   the definition of the catalogue MSysObjects, indexed by Id (its primary key)
//            and by ParentId and Name (ParentIdName, unique);
//   the system tables MSysACEs (access rights, indexed by ObjectId), MSysQueries (saved
//   queries, primary key ObjectId, Attribute, Order) and MSysRelationships (indexed by
//   szObject, szReferencedObject and szRelationship), their definitions on pages 3 to 5;
//   the catalogue's rows: the containers "Tables", "Databases" and "Relationships" under
//   the root, the database object "MSysDb" under "Databases" and the four system tables
//   under "Tables", all flagged as system objects, owned by the engine (MSysDb by the
//   Admin user); and the rights Jet grants on them to the Admin user, the Users group and
//   the creator of an object (containers hand theirs down), every SID masked with the
//   file's key (header.h).
// Left out: what Access adds when it first opens a database (MSysAccessObjects, the
// containers Forms, Reports, Modules, Scripts, DataAccessPages and SysRel, the summary and
// user properties of MSysDb), and the rights of the group Admins, whose SID belongs to one
// workgroup information file.
//
// The system tables are laid out by the writer's own code (definitions, usage maps, rows,
// index B-trees), inside a unit of work (txn.h) over the file being made, so that the file
// is what the writer makes of any table, and checks (check.h) as clean.
//
// Crash safety: the file is made in a folder of its own beside PATH, named
// ".NAME.create-XXXXXX" after PATH's file name, written and synced there, and renamed to
// PATH only when whole, without replacing anything that has appeared at PATH meanwhile;
// then PATH's folder is synced. A creation killed at any point leaves nothing at PATH, or
// the whole database; at most its folder remains, which the next creation of PATH removes
// (a creation holds a lock on its folder for as long as it runs, so that a live one's folder
// is never taken for a stale one).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "jet/txn.h"
#include "jet/value.h"

namespace jet {

struct CreateOptions {
    // Fault-injection seam: called before every write and sync of the creation, numbered
    // over the whole of it: the first pages of the file (WriteStep::Kind::CopyPage), the
    // steps of the unit of work that fills it, the rename to PATH (Rename) and the sync
    // of PATH's folder (FolderSync). It may raise a signal or throw, as in txn.h.
    std::function<void(const WriteStep&)> atWrite = nullptr;
    // The creation date stamped on the header and the catalogue (tests fix it); unset: now.
    std::optional<DateTime> created;
};

// Makes a new, empty database at PATH. Throws kDuplicate when something already has the
// name PATH (a file, a folder, a link, even a dangling one): it is left as it was;
// kReadOnly when PATH's folder cannot be written; kIo for the other failures (a missing
// folder, a full disk). When it throws, there is nothing new at PATH.
void createDatabase(const std::string& path, const CreateOptions& options = {});

// The prefix of the folders in which creations of PATH make the file (for tests).
std::string creationFolderPrefix(const std::string& path);

}  // namespace jet

#pragma once
// File-name helpers of the in-memory Office hosts. Paths are Text; the folder separator is
// "/". A document's Path is its folder (no trailing separator), Name its leaf, FullName both.
#include "os/text.h"

namespace office {

using os::Text;

// The folder part of a path ("" when the path has no separator; "/" for a file at the root).
Text FolderOfPath(const Text& path);
// The leaf of a path (the text after the last separator).
Text LeafOfPath(const Text& path);
// folder + "/" + leaf; leaf alone when folder is empty.
Text JoinPath(const Text& folder, const Text& leaf);
// An absolute, normalised form of path (relative paths against the current folder).
Text AbsolutePath(const Text& path);
// True when a file exists at path.
bool FileExistsAt(const Text& path);

// The user's documents folder, where a document never saved is proposed to go. Throws
// PlatformError when it is not available.
Text DocumentsFolder();
// The file a Save As answer names: a relative answer is taken in `folder`, and a leaf
// without an extension gets `ext` (".docx"). Empty when the answer names a folder.
Text SaveAsTarget(const Text& folder, const Text& answer, const Text& ext);

// Removes what a save or a PDF export of the document at path left behind when it was
// killed (work files of ended processes only). Never fails.
void RemoveStaleWorkFilesOfDocument(const Text& path);

}  // namespace office

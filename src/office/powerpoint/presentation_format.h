#pragma once
// The .pptx file format of the in-memory PowerPoint host, read and written through the package
// layer. A presentation that came from a file keeps every part it does not change; a new one
// gets a minimal valid package.
//
// Slides with their shapes (names, position, size, text), slide tags (ppt/tags/),
// the notes and handout masters' header and footer (texts and visibility; the master is
// created when a presentation without one gets a text), custom and built-in properties,
// slide size; new slides, text boxes and changed texts and tags are written back into the
// presentation it came from.
//
// Legacy binary files (.doc, .xls, .ppt) and encrypted packages fail to open with a clear
// error, as do files that are no package or lack their main part.
#include "office/common/package.h"
#include "office/powerpoint/powerpoint_host.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::ooxml {

class PresentationFormat : public powerpoint::IPresentationFormat {
 public:
  void Load(const Text& path, powerpoint::Presentation& pres) override;
  void Save(const powerpoint::Presentation& pres, const Text& path) override;
  static void LoadPackage(const Package& pkg, powerpoint::Presentation& pres);
  static Package SavePackage(const powerpoint::Presentation& pres);
};

}  // namespace office::ooxml

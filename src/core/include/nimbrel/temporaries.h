// How the engine makes its temporary files (the merge work file, the
// outputs' new files): a choice made per run, never for the whole process.
#ifndef NIMBREL_TEMPORARIES_H_
#define NIMBREL_TEMPORARIES_H_

namespace nimbrel {

enum class Temporaries {
  kNameless,  // without a name (O_TMPFILE) where the file system allows, so
              // that no end of the program, SIGKILL included, leaves one
  kNamed,     // under a name, as on a file system without nameless files:
              // the path that tests of that fallback take on any system
};

}  // namespace nimbrel

#endif  // NIMBREL_TEMPORARIES_H_

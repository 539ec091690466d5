// The undo command: takes back one step reported with a recovery point, refusing when the
// repository has moved on or holds changes the undo would throw away.
namespace tarnvik_desktop::commands {}

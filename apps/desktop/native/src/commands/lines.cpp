// Line selections: staging, unstaging and discarding chosen lines of one hunk.
namespace tarnvik_desktop::commands {}

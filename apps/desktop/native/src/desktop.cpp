// The application shell lives in this library.
namespace tarnvik_desktop {}

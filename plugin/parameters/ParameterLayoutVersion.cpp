// Placeholder translation unit so the declaration library is never empty.
namespace tembra::parameters
{
int parameterLayoutLibraryRevision() noexcept { return 1; }
} // namespace tembra::parameters

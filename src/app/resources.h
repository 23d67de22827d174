// The compiled-in pictures. They live in a static library, so whoever needs them makes
// sure they are registered first.
#pragma once

namespace ramkor {

void ensureResources();

} // namespace ramkor

#pragma once

// Registers the application's compiled-in resources (window descriptions, help book, images).
// PenloftCore is a static library, so its resources must be pulled in explicitly.
void penloftInitResources();

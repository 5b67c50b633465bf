#pragma once
// The two process-wide locks of the panel's shared documents.
//
// Lock order: a caller that needs both takes userStateMutex() first. yamlMutex() is taken
// only inside the YAML functions of this library and never held while calling out of them.
//
// Standard mutexes rather than QMutex: Qt 5 locks and unlocks a contended QMutex inside the Qt
// library, where the thread sanitizer cannot see it, and then reports the data it guards as raced.

#include <mutex>

// Guards every yaml-cpp access of the document classes and node helpers. yaml-cpp nodes are
// not safe to read from two threads at once (const lookups update mutable state inside the
// node tree), and documents and the nodes they share are read by the user-interface thread and
// by workers together. Recursive, because the document classes call one another.
std::recursive_mutex& yamlMutex();

// Guards the user-state document as a whole: hold it across every read, every change and
// every change followed by its save, so that a save never writes a half-made change and two
// savers cannot interleave. Recursive, so that a setter may call readers while holding it.
std::recursive_mutex& userStateMutex();

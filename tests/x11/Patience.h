#pragma once
// How long a test waits for something the program does before the test fails: only a guard against
// a program that never gets there, set by a slow machine under load with the sanitizers (where a
// step that takes a second alone can take a minute), not by a normal one.
constexpr int kPatienceSeconds = 180;

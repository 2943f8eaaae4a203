/*
 * Keeps two lookup tables: one maps Dest values to screen factories, the other maps PlaceDest
 * values to place-screen factories. Each table is a function-local static, so it exists on first
 * use. Registering a key again replaces its factory. A lookup returns a pointer into the map, or
 * nullptr for a key never registered.
 */
#include "app/ui/routes.h"

#include <map>

namespace vora {

namespace {

std::map<Dest, ScreenFactory>& table() {
  static std::map<Dest, ScreenFactory> routes;
  return routes;
}

std::map<PlaceDest, PlaceScreenFactory>& placeTable() {
  static std::map<PlaceDest, PlaceScreenFactory> routes;
  return routes;
}

}  // namespace

// Always returns true.
bool registerScreen(Dest dest, ScreenFactory factory) {
  table().insert_or_assign(dest, std::move(factory));
  return true;
}

const ScreenFactory* screenFactory(Dest dest) {
  auto it = table().find(dest);
  return it == table().end() ? nullptr : &it->second;
}

bool registerPlaceScreen(PlaceDest dest, PlaceScreenFactory factory) {
  placeTable().insert_or_assign(dest, std::move(factory));
  return true;
}

const PlaceScreenFactory* placeScreenFactory(PlaceDest dest) {
  auto it = placeTable().find(dest);
  return it == placeTable().end() ? nullptr : &it->second;
}

}  // namespace vora

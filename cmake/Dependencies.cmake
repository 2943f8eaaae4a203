find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Multimedia Positioning Test)
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets)
find_package(GTest REQUIRED)
find_package(benchmark)
find_package(Threads REQUIRED)

// PenloftCore holds every subsystem of the application except main.cpp, so tests link it.

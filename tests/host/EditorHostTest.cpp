// Editor tests through the VST3 host are added here.

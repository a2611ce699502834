// Model mode's three shader texts (ModelShaders.cpp is made from data/ by the build).
#ifndef VANTREL_MODELSHADERS_H
#define VANTREL_MODELSHADERS_H

extern const char* const kModelVertexShader;
extern const char* const kModelDepthShader;
extern const char* const kModelSceneShader;

#endif
